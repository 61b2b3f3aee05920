/*
 * Hands the command line to run_main and returns its result as the process exit status.
 */
#include "app/main_task.hpp"

int main(int argc, char** argv) { return vexmoor::app::run_main(argc, argv); }
