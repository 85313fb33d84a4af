#pragma once

namespace id3sniff {

// Runs id3sniff-batch on its argument vector and returns the exit status.
int RunBatchCommandLine(int argc, char** argv);

}  // namespace id3sniff
