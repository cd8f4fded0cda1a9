#include <iostream>

#include "app/conversion_driver.h"

// Command-line arguments are ignored: the file names are fixed.
int main() { return photo2eo::ConversionDriver(std::cin, std::cout).run(); }
