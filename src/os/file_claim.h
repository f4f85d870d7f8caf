#pragma once

#include <string>

namespace thermavik::os {

// Claims the file `name` inside the open folder `folder` for this object alone: a second claim
// of the same file, by this program or another, fails until the first is given up (its
// descriptor closed) or its process ends. Nothing is written for it: the claim is a name in
// the kernel's abstract socket namespace, made from the folder's device and inode and the
// file's name, bound while it is held.
//
// Returns the claim's descriptor. -1 with `taken` set when another holds the claim; -1 alone
// where the system offers no such claim, and there is nothing to hold. Not on Windows.
int ClaimFile(int folder, const std::string& name, bool& taken);

} // namespace thermavik::os
