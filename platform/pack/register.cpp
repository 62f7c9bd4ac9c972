/*
 * Registers the six pack component classes with the RTTI, one rtl::RegisterClass call each, so
 * form descriptions can create them by class name.
 */
#include "pack/register.h"

#include "pack/bitmapcontainer.h"
#include "pack/htmltext.h"
#include "pack/image.h"
#include "pack/objectinspector.h"
#include "pack/panel.h"
#include "pack/toolbarbutton.h"
#include "rtl/rtti.h"

namespace pack {

void RegisterPackComponents() {
  rtl::RegisterClass<TPkDefaultToolBarButton>();
  rtl::RegisterClass<TPkHTMLText>();
  rtl::RegisterClass<TPkPanel>();
  rtl::RegisterClass<TPkImage>();
  rtl::RegisterClass<TPkBitmapContainer>();
  rtl::RegisterClass<TPkObjectInspector>();
}

}  // namespace pack
