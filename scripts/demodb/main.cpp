// wsxml_demodb: writes the SQLite report database of the demo, the tests
// and the benchmarks, from a fixed seed. See DemoOptions.cpp for its use.
#include <exception>
#include <iostream>
#include <stdexcept>

#include "DemoDatabase.h"
#include "DemoOptions.h"

int main(int argc, char** argv) {
  DemoOptions options;
  SizeProfile size;
  try {
    options = ParseDemoOptions({argv + 1, argv + argc});
    if (options.help) {
      std::cout << kDemoUsage;
      return 0;
    }
    size = SizeProfileNamed(options.size);
    if (options.toYear != 0) size = EndingInYear(size, options.toYear);
  } catch (const std::invalid_argument& error) {
    std::cerr << "wsxml_demodb: " << error.what() << "\n" << kDemoUsage;
    return 2;
  }
  try {
    const DemoDatabaseSummary summary = WriteDemoDatabase(options.out, size, options.seed);
    std::cout << options.out << ": " << summary.aduanas << " enclosures, " << summary.depositos << " deposits, "
              << summary.movimientos << " movements with " << summary.contenedores << " containers (size "
              << size.name << ", seed " << options.seed << ")\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "wsxml_demodb: " << error.what() << "\n";
    return 1;
  }
}
