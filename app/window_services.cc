/*
 * Binds the window to the real conversion through two lambdas that capture nothing, so the caller
 * carries the prepared target from start to run.
 */
#include "app/window_services.h"

#include <utility>

#include "convert/convert_database.h"
#include "target/prepare_target.h"

namespace velmora::app {

WindowServices DefaultServices() {
  WindowServices services;
  services.start = [](const std::string& source, const std::string& target) {
    // TemplatePath is called at each start, not once when the services are built.
    return StartConversion(source, target, TemplatePath());
  };
  services.convert_database = [](RunHost& host, ReadingState& state, PreparedTarget target) {
    ConvertDatabase(host, state, std::move(target));
  };
  return services;
}

}  // namespace velmora::app
