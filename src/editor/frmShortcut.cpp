// Placeholder until the editor lands.
#include "editor/frmShortcut.h"

// A parent passed here owns the dialog and deletes it along with its other children.
frmShortcut::frmShortcut(QWidget* parent) : QDialog(parent) { setWindowTitle("Add Shortcut"); }
frmShortcut::~frmShortcut() = default;
void frmShortcut::EditShortcut(const std::int32_t&, const std::string&, const std::string&) {}
