// SPDX-License-Identifier: GPL-3.0-or-later
// Factorials, binomial coefficient, Poisson probability, and the radial weights of the frequency filters.
#pragma once

// n! by repeated multiplication; 1 for n < 2; above 170 prints an overflow line and returns 1e306.
double factorial(double n);
// n! in extended precision; above 2000, or when the product leaves the range, prints an
// overflow line and returns 1e306.
long double lfactorial(double n);
// n! / (k! (n - k)!) in extended precision.
long double binomial(double n, double k);
// Probability of k counts (k truncated to a whole count) for the given mean, exactly; 0 for a
// negative k.
double poisson_prob(float k, float mean);

// Radial filter shapes, used where the frequency radius r exceeds w.
float gauss_weight(float r, float w);   // exp(-r^2 / w^2)
float gauss4_weight(float r, float w);  // exp(-r^4 / w^4)
float step_weight(float r, float w);    // 0 for r >= w, else 1
