// The one place where every tag group is registered.
#include "engine/tag_table.h"

namespace kavelin {

void RegisterBuiltinTags(CTagTable& table) {
  RegisterCoreTags(table);
}

}  // namespace kavelin
