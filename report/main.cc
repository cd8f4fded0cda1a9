#include <iostream>

#include "common/output_file.h"
#include "extract/console.h"
#include "report/report_driver.h"

int main(int argc, char* argv[]) {
  photo2eo::survive_a_lost_console();
  photo2eo::remove_temporary_files_on_signals();
  return photo2eo::run_report(argc, argv, std::cout, std::cerr);
}
