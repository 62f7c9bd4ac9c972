#include "pack/appearance.h"

namespace pack {
void RepaintAppearanceOwner(TPkDefaultToolBarButton*) {}
}  // namespace pack
