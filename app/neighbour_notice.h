// Told once when the station's window opens: connecting cannot remove the
// box's old neighbour (ARP) entry here, and why.
#pragma once

void TellNeighbourRemovalProblem();
