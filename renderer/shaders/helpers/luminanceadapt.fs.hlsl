// computeLuminance4: the eye's adapted luminance A = P + (L - P)(1 - exp(-r dt)), L the scene's
// log-average luminance (slot 0, computeLuminanceTexture3), P the last frame's adapted value
// (slot 1, computeLuminanceTexture6, not yet cleared in this frame), dt b5's frame seconds and
// r b5's constant at offset 44 (3.0). A = L while P holds no adapted value: the levels that carry
// it (4 to 6) write alpha 1, which neither the clear colour nor a new target has, and the value
// must be positive and finite.
Texture2D SceneLuminance : register(t0);
Texture2D Previous : register(t1);

float4 main(HelperPixel i) : SV_Target
{
	float current = SceneLuminance.Load(int3(0, 0, 0)).r;
	float4 previous = Previous.Load(int3(0, 0, 0));
	float adapted = current;
	if (abs(previous.a - 1) < 1e-3 && previous.r > 0 && previous.r < 3.0e38)
		adapted = previous.r + (current - previous.r) * (1 - exp(-ScreenInfoConstant * max(FrameSeconds, 0)));
	return float4(adapted, adapted, adapted, 1);
}
