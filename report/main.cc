#include <iostream>

#include "report/report_driver.h"

int main(int argc, char* argv[]) {
  return photo2eo::run_report(argc, argv, std::cout, std::cerr);
}
