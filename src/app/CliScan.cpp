// calyxa-cli scan TREE
#include <cstdio>

int CliScan(int, char**)
{
    std::fputs("calyxa-cli scan: not available yet\n", stderr);
    return 1;
}
