// calyxa-cli decode FILE OUT [--frame N] and calyxa-cli tags FILE
#include <cstdio>

int CliDecode(int, char**) { return 1; }
int CliTags(int, char**) { return 1; }
