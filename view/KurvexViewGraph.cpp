// Graph mode until the graph painter and the graph exports are in: nothing is drawn or saved.
#include "view/KurvexView.h"

void CKurvexView::DrawGraph(QPainter *, bool)
{
}

void CKurvexView::SaveGraphImage()
{
}
