#pragma once

// The decoded-track mode of turnova_analysis_run: argv[1] is "--track".
int runTrackMode(int argc, char** argv);
