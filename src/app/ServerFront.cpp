// TServerFront: what the core reads from every front, through the binding table.
#include "app/ServerFront.h"

#include "app/WindowBinding.h"

namespace tess {

THostPanelSnapshot TServerFront::ReadPanel() const { return TWindowBinding::ReadPanel(*this); }

void TServerFront::ApplySettings(const TSettings& settings) {
    TWindowBinding::Apply(*this, settings);
}

void TServerFront::GatherSettings(TSettings& settings) const {
    TWindowBinding::Gather(*this, settings);
}

}  // namespace tess
