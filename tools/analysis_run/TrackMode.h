#pragma once

// The decoded-track mode of turnova-analysis-run: argv[1] is "--track".
int runTrackMode(int argc, char** argv);
