/*
 * Passes the process arguments to the driver, whose result becomes the exit status.
 */
#include "app/driver.h"

int main(int argc, char** argv) { return velmora::Main(argc, argv); }
