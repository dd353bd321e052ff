#pragma once

// Runs the inter-app output's look for a JACK server for a number of rounds
// (one look every 10 ms) and prints the rounds, the threads the process
// started meanwhile (/proc/self/task sampled each round) and whether a
// server was found. 0 once the rounds ran.
int runJackLook(int rounds);
