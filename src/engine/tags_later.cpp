// Every tag name of the engine, registered first with a placeholder that says the tag is not
// available yet. The groups that exist register their real handlers over it; a name still held
// by a placeholder stays a built-in, so a macro of that name never runs instead.
#include <array>

#include "engine/kavelin.h"

namespace kavelin {

namespace {
constexpr std::array kAllTagNames = {
    "\vgoto", "tag", "stop", "jump", "call", "return", "exit", "lua", "calllua", "callnative", "debug", "debugprint",
    "debugreload", "dialog", "caption", "statusbar", "openbrowser", "keyconfig", "mouse", "rclick", "avoid",
    "autosave", "save", "load", "unison", "reset", "slider", "uidel", "@", "wait", "print", "rt", "rp", "scein",
    "sceout", "scetween", "fontdefault", "fontinit", "font", "/font", "prohibit", "indent", "wordparts", "ruby",
    "/ruby", "link", "/link", "linkreset", "linkenable", "linkdisable", "chgmsg", "/chgmsg", "backloglayer",
    "writebacklog", "backlog", "glyph", "ime", "automode", "skip", "alreadyread", "hide", "exec", "lyc", "lydel",
    "lyrename", "lyprop", "lyevent", "lydrag", "lyedit", "lysave", "lytween", "lytweendel", "tweenset", "/tweenset",
    "anime", "animedel", "setonclick", "delonclick", "setonrollover", "delonrollover", "setonrollout",
    "delonrollout", "setondragin", "delondragin", "setondrag", "delondrag", "setondragout", "delondragout",
    "setonpush", "delonpush", "setonautomodein", "delonautomodein", "setonautomodeout", "delonautomodeout",
    "setoncommandskipin", "deloncommandskipin", "setoncommandskipout", "deloncommandskipout",
    "setoncontrolskipin", "deloncontrolskipin", "setoncontrolskipout", "deloncontrolskipout", "setonhidein",
    "delonhidein", "setonhideout", "delonhideout", "setonbacklogin", "delonbacklogin", "setonbacklogout",
    "delonbacklogout", "setonwindowbutton", "delonwindowbutton", "setondirchg", "delondirchg", "setonvideofinish",
    "delonvideofinish", "setonsoundfinish", "delonsoundfinish", "flip", "trans", "takess", "savess", "splay",
    "sfadein", "sfadeout", "sstop", "sxfade", "sfade", "span", "seplay", "sefadein", "sefadeout", "sestop", "sefade",
    "sepan", "voice", "/voice", "video", "vibrate", "var", "if", "elseif", "loop", "file", "httpget", "httppost",
    "trophy", "macroadd", "macrodel"};
}  // namespace

std::size_t BuiltinTagCount() { return kAllTagNames.size(); }

void RegisterPlaceholderTags(CTagTable& table) {
  for (const char* name : kAllTagNames) {
    table.Register(name, [](CKavelin& engine, CScriptBlock& tag, bool) {
      engine.LogScriptError(1, tag, "[" + tag.GetName() + "] is not available yet");
    });
  }
}

}  // namespace kavelin
