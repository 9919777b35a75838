// One file as "ctconv info" shows it: what the host library describes, the
// header's own fields, and the reason the file failed, if it did.
#pragma once

#include <string>

#include "cthost/cthost.h"
#include "tools/ctconv/ct/ct_header_view.h"
#include "tools/ctconv/command/errors.h"

struct INFOREPORT {
  std::string path;     // as the command line names it ("-" for standard input)
  std::string file;     // as messages name it ("standard input")
  bool bDescribed = false;  // info and view hold the file's description
  CTHOST_INFO info{};
  CTHEADERVIEW view;    // the header's fields as stored (the size fields' text)
  CTCONVSTATUS failure;  // why the file fails (with bDescribed: it is cut short)
};

// The styles: a block of labelled lines, one line, one JSON object on one line.
void PrintInfoText(const INFOREPORT& report);
void PrintInfoShort(const INFOREPORT& report);
void PrintInfoJson(const INFOREPORT& report);
