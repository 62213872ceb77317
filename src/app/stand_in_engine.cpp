/*
 * Boot reads the file named by ini.Boot into boot_script_ and returns true when it cannot be
 * opened; Step only counts frames.
 */
#include "app/stand_in_engine.h"

#include "files/kavelin_pack_file.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

bool CStandInEngine::Boot() {
  CKavelinPackFile file;
  if (file.Open(CDynamicVariables::Instance().GetString("ini.Boot"))) return true;
  return file.ReadAll(boot_script_);
}

void CStandInEngine::Step(std::uint32_t /*now*/) { ++frames_; }

}  // namespace kavelin
