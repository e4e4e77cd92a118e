# Model probabilities by rejection: the simulations nearest to the observed
# point are accepted whatever their model, and the acceptance rate of each
# model, a_m / N_m, estimates the probability that model m produces data this
# close. With prior p_m the posterior is p_m a_m / N_m normalised, which
# corrects for models simulated unequally often.
abc_rejection_models <- function(models, S, s0, tolerance, prior = NULL, scales = abc_scales(S)) {
  models <- as.character(models)
  mw <- abc_model_weights(models, prior)
  d <- abc_distances(S, s0, scales)
  a <- abc_accept(d, tolerance)
  acc <- table(factor(models[a$idx], levels = mw$levels))
  raw <- as.numeric(mw$prior) * as.numeric(acc) / as.numeric(mw$counts)
  prob <- raw / sum(raw)
  names(prob) <- mw$levels
  list(probabilities = prob, accepted = setNames(as.numeric(acc), mw$levels),
       selected = mw$levels[which.max(prob)])
}
