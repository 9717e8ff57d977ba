/*
 * Enters run, whose return value becomes the process's exit code.
 */
#include "app/shell/run.hpp"

int main() { return tolvane::app::run(); }
