#include "pack/register.h"

#include "pack/bitmapcontainer.h"
#include "pack/htmltext.h"
#include "pack/image.h"
#include "pack/objectinspector.h"
#include "pack/panel.h"
#include "pack/toolbarbutton.h"
#include "ui/formreader.h"

namespace pack {

void RegisterPackComponents() {
  ui::RegisterComponentClass<TPkDefaultToolBarButton>();
  ui::RegisterComponentClass<TPkHTMLText>();
  ui::RegisterComponentClass<TPkPanel>();
  ui::RegisterComponentClass<TPkImage>();
  ui::RegisterComponentClass<TPkBitmapContainer>();
  ui::RegisterComponentClass<TPkObjectInspector>();
}

}  // namespace pack
