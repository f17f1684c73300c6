#pragma once
// Starts a page program: `socket` becomes its descriptor 3 and `memory` (when not -1) its 4,
// /dev/null its 0 and 1, and this process's stderr stays its 2 (its log, the sanitizers'
// reports); no other descriptor of this process goes with it, whether marked close-on-exec
// or not. Its arguments are this process's id (it ends at once if it finds another parent),
// then `args`.
// The process id, or -1 with errno set.
#include <sys/types.h>

#include <string>
#include <vector>

pid_t WebPageSpawn(const std::string& program, int socket, int memory, const std::vector<std::string>& args = {});
