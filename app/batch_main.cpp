/*
 * Entry point of id3sniff-batch: returns RunBatchCommandLine's exit status.
 */
#include "app/batch_command_line.hpp"

int main(int argc, char** argv) { return id3sniff::RunBatchCommandLine(argc, argv); }
