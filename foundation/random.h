// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo-random draws: a shared seeded generator for picks and draws, and two generators with
// caller-held state for the simulation code.
#pragma once

// Seeds the shared generator, which otherwise seeds itself from the time at first use;
// tests pass a fixed seed so that their draws repeat.
void random_seed(unsigned seed);
void random_seed_from_time();

// An integer in 0..n-1, each equally likely (0 for n <= 1), from the shared generator.
int rand_int(int n);
// A uniform draw in [0, 1) in steps of 2^-24 (below 1 in single precision too); the argument does
// not affect the result.
double rand_uniform(double unused);
// Marks exactly min(k, n) of the n flags with 1, uniformly chosen, the others with 0.
void random_pick(int* flags, int n, int k);

// Flat draw in [0, 1) from a linear congruential step on the caller's state.
double rand_flat(unsigned* state);
// Normal draw of mean 0 and variance 1 (Box-Muller on two flat draws).
double rand_gauss(unsigned* state);
