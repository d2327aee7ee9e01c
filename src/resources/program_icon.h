#pragma once
// The program's icon in every size the resources hold, for windows and dialogs.
#include <QIcon>

namespace resources {

QIcon ProgramIcon();

}  // namespace resources
