#include "view/KurvexView.h"

CKurvexView::CKurvexView(QWidget *parent) : QAbstractScrollArea(parent) {}
CKurvexView::~CKurvexView() = default;
void CKurvexView::OnInitialUpdate() {}
bool CKurvexView::LoadImageFile(const QString &) { return false; }
