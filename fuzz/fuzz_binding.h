// Binds the filter's resource module before the first input: the language
// service finds the modules of this build, and a binding that fails stops the
// run at once instead of turning every input into a silent 0.
#pragma once

void PrepareFuzzBinding();
