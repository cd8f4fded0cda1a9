#include <iostream>

#include "extract/console.h"
#include "report/report_driver.h"

int main(int argc, char* argv[]) {
  photo2eo::survive_a_lost_console();
  return photo2eo::run_report(argc, argv, std::cout, std::cerr);
}
