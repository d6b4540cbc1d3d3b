/*
 * Shows the command runner's reason, if it has one, for not removing the box's old ARP entry. The
 * reason goes once to standard error and once to an information box.
 */
#include "app/neighbour_notice.h"

#include "dialog/prompter.h"
#include "dialog/window_messages.h"
#include "os/command_runner.h"

#include <cstdio>

void TellNeighbourRemovalProblem()
{
    const std::string problem = CurrentCommandRunner().NeighbourRemovalProblem();
    // An empty reason means the removal works here, so nothing is shown.
    if (problem.empty())
        return;
    std::fprintf(stderr, "stbcfg: connecting will not remove the box's old neighbour (ARP) entry: %s\n",
                 problem.c_str());
    AfxMessageBox(QString::fromUtf8("连接前无法删除机顶盒IP地址的ARP记录, 同一IP地址换上另一台机顶盒后, "
                                    "可能要等系统的ARP记录过期才能连接。\n\n%1")
                      .arg(QString::fromStdString(problem)),
                  MB_ICONINFORMATION);
}
