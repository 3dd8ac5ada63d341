// Placeholder until the names dialog lands.
#include "profiles/frmProfiles.h"

frmProfiles::frmProfiles(QWidget* parent) : QDialog(parent) { setWindowTitle("Edit Profiles"); }
frmProfiles::~frmProfiles() = default;
void frmProfiles::ShowProfiles() {}
