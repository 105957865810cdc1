#pragma once
// The space's status as the status poll reads it, for a front end that has not listed
// the root directories itself (a one-shot status, a watch): the service names the
// directory of a file change by its number, and only a directory listing turns numbers
// into names, so the directories are listed first, on every poll (one may have been
// made since the last).
#include <optional>
#include <string>

#include "core/service_values.h"
#include "service/service_client.h"

namespace corvane::core {

struct SpaceReport {
  std::string status_text;  // "空间:1000M 剩余:900.50M 在线:2人"
  std::string update_text;  // "14:9:5 删除文件,位于:文档"; "" when nothing changed
  SpaceFigures figures;
  std::optional<UpdateNotice> notice;  // update_text read; nullopt for ""
};

SpaceReport read_space_report(ServiceClient& client);

}  // namespace corvane::core
