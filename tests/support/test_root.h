// The temporary simulated-host folder of the running test process.
#pragma once
#include <functional>
#include <string>

namespace zvtest {
// The host folder (ZV_SIMHOST) made for this process.
const std::string &hostDir();
// The simulated root inside it: host paths such as /tmp live here.
std::string rootPath(const std::string &hostPath = "");
// Read a whole file given by its real path; empty when absent.
std::string readFile(const std::string &path);
// Create the fresh host folder and export ZV_SIMHOST; called once by the test main.
void makeHostDir();
void removeHostDir();
// Runs `fn` in a forked child that ends with _exit (no exit handlers); its value is the
// child's status, 128 + the signal when one ended it.
int inChild(const std::function<int()> &fn);
}  // namespace zvtest
