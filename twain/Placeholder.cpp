// Keeps the scanner layer's library non-empty until its client lands.
namespace kurvex_twain {
void Placeholder()
{
}
} // namespace kurvex_twain
