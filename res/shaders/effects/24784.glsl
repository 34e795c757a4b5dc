// Cylindrical Helix: the picture wound round a turning cylinder; c0 is the pitch, c2 the turn, c3 the twist.
void main()
{
    float x = t0.x * 2.0 - 1.0;
    float around = asin(clamp(x, -1.0, 1.0));
    float u = fract(around / 3.14159 + 0.5 + c[2].x + t0.y * c[0].x);
    float v = fract(t0.y + c[3].x * around / 3.14159 * 0.5);
    float shade = 0.35 + 0.65 * sqrt(max(1.0 - x * x, 0.0));
    colour = vec4(texture(s0, vec2(u, v)).rgb * shade * c[1].rgb, 1.0);
}
