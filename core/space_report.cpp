#include "core/space_report.h"

#include "core/browsing.h"

namespace corvane::core {

SpaceReport read_space_report(ServiceClient& client) {
  SpaceReport report;
  // Its outcome does not matter here: a failed listing leaves the names empty, and the
  // status pages say for themselves whether the service answered.
  list_directories(client);
  client.read_space_status(report.status_text, report.update_text);
  report.figures = space_figures(report.status_text);
  report.notice = read_update_notice(report.update_text);
  return report;
}

}  // namespace corvane::core
