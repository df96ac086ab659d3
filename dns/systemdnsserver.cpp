#include "dns.h"

// Placeholder until the system name-server discovery lands.
QString Dns::systemDnsServer() { return {}; }
