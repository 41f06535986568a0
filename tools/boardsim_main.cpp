/*
 * Hands the process's arguments and standard streams to run_cli and exits with its status.
 */
#include <iostream>

#include "cli.h"

int main(int argc, char **argv) { return boardsim::run_cli(argc, argv, std::cout, std::cerr); }
