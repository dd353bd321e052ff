#pragma once

// The generated evaluation set of turnova-analysis-run: --generate DIR writes
// the tracks and their truth, --evaluate DIR analyses them and scores the
// tempo, first downbeat and key. argv[1] is the mode.
int runGenerateMode(int argc, char** argv);
int runEvaluateMode(int argc, char** argv);
