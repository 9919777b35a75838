// One file as "ctconv info" shows it: what the host library describes, and
// the reason the file failed, if it did.
#pragma once

#include <string>

#include "cthost/cthost.h"
#include "tools/ctconv/command/errors.h"

struct INFOREPORT {
  std::string path;     // as the command line names it ("-" for standard input)
  std::string file;     // as messages name it ("standard input")
  bool bDescribed = false;  // info holds the file's description
  CTHOST_INFO info{};
  std::string description;  // the host library's lines, "field: value" each
  CTCONVSTATUS failure;  // why the file fails (with bDescribed: it is cut short)
};

// The styles: a block of labelled lines, one line, one JSON object on one line.
void PrintInfoText(const INFOREPORT& report);
void PrintInfoShort(const INFOREPORT& report);
void PrintInfoJson(const INFOREPORT& report);
