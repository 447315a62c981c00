// The open-iscsi node database of the simulated host, from its [iscsi_node] sections: one
// record per target portal, in the older layout (the portal entry is the record) under
// /etc/iscsi/nodes and in the newer one (the portal entry holds a record per interface)
// under /var/lib/iscsi/nodes, the interface files beside them and the initiator name.
#include <set>
#include <string>

#include "zvsim/host.h"

namespace zvsim {
namespace {

std::string record(const Section &s) {
  std::string r;
  r += "# BEGIN RECORD 2.0-873\n";
  r += "node.name = " + s.get("target") + "\n";
  r += "node.tpgt = " + s.get("portal").substr(s.get("portal").rfind(',') + 1) + "\n";
  r += "node.startup = " + s.get("startup", "manual") + "\n";
  r += "node.discovery_type = " + s.get("discovery", "static") + "\n";
  r += "iface.iscsi_ifacename = " + s.get("iface", "default") + "\n";
  r += "iface.transport_name = " + s.get("transport", "tcp") + "\n";
  r += "node.conn[0].address = " + s.get("portal").substr(0, s.get("portal").find(',')) + "\n";
  r += "# END RECORD\n";
  return r;
}

void renderNodes(const Host &h, const std::string &) {
  std::vector<const Section *> nodes = h.sections("iscsi_node");
  std::set<std::string> ifaces;
  for (const Section *s : nodes) {
    const std::string target = s->get("target"), portal = s->get("portal"), iface = s->get("iface", "default");
    writeRendered(h, "/etc/iscsi/nodes/" + target + "/" + portal, record(*s));
    writeRendered(h, "/var/lib/iscsi/nodes/" + target + "/" + portal + "/" + iface, record(*s));
    if (ifaces.insert(iface).second) {
      std::string f = "iface.iscsi_ifacename = " + iface + "\niface.transport_name = " + s->get("transport", "tcp") + "\n";
      writeRendered(h, "/etc/iscsi/ifaces/" + iface, f);
      writeRendered(h, "/var/lib/iscsi/ifaces/" + iface, f);
    }
  }
  if (!h.info().iscsiInitiator.empty())
    writeRendered(h, "/etc/iscsi/initiatorname.iscsi", "InitiatorName=" + h.info().iscsiInitiator + "\n");
}

RenderHookRegistration g_renderNodes(renderNodes);

}  // namespace
}  // namespace zvsim
