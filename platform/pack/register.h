// Makes the pack's components creatable from form descriptions.
#pragma once

namespace pack {

// Registers the toolbar button, HTML text, panel, image, bitmap container and
// object inspector with the form reader; harmless to repeat.
void RegisterPackComponents();

}  // namespace pack
