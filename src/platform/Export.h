// Symbol visibility for the shared library: everything is hidden unless a
// class or function is marked WFDPRINT_API.
#pragma once

#define WFDPRINT_API __attribute__((visibility("default")))
