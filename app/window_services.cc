/*
 * Fills each function slot the window logic calls with the real conversion, path tests, target
 * hold, removal and lock test. The lambdas capture nothing, so separate sets share no state
 * through them.
 */
#include "app/window_services.h"

#include "convert/convert_database.h"
#include "convert/old_target.h"
#include "jet/ado.h"
#include "platform/files.h"

namespace velmora::app {

WindowServices DefaultServices() {
  WindowServices services;
  services.convert_database = [](RunHost& host, ReadingState& state) {
    ConvertDatabase(host, state);
  };
  services.passes_source_test = [](const std::string& path) {
    return platform::PassesSourceTest(path);
  };
  services.passes_target_test = [](const std::string& path) {
    return platform::PassesTargetTest(path);
  };
  services.hold_target = [](const std::string& source,
                            const std::string& target) -> std::optional<TargetHold> {
    // A standard exception from the hold becomes an empty result, which OperationClick takes as a
    // refusal and returns before it removes anything.
    try {
      return HoldTarget(source, target);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  services.remove_old_target = [](const std::string& path) { RemoveOldTarget(path); };
  services.is_database_held = [](const std::string& path) { return jet::IsDatabaseHeld(path); };
  return services;
}

}  // namespace velmora::app
